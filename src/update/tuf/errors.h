#pragma once

#include <stdexcept>
#include <string>

namespace taldor::tuf {

// Every failure of the update client is a TufError; the subclasses tell what kind of check failed.
class TufError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The repository served something that must not be trusted (bad format, wrong type, missing role...).
class RepositoryError : public TufError {
public:
    using TufError::TufError;
};

// Fewer valid signatures than the role's threshold.
class BadSignature : public RepositoryError {
public:
    using RepositoryError::RepositoryError;
};

class ExpiredMetadata : public RepositoryError {
public:
    using RepositoryError::RepositoryError;
};

// A version lower than the trusted one, or not the version the parent role names.
class RollbackError : public RepositoryError {
public:
    using RepositoryError::RepositoryError;
};

class LengthOrHashMismatch : public RepositoryError {
public:
    using RepositoryError::RepositoryError;
};

// Reading or writing the local metadata or target folders failed.
class StorageError : public TufError {
public:
    using TufError::TufError;
};

enum class DownloadFailure {
    NotFound, // the server answered 404 or 403
    TooLong,  // the body is longer than the caller allows
    Other,    // connection, time-out, another HTTP status...
};

class DownloadError : public TufError {
public:
    DownloadError(DownloadFailure failure, const std::string& message)
        : TufError(message), m_failure(failure) {}
    DownloadFailure failure() const { return m_failure; }

private:
    DownloadFailure m_failure;
};

} // namespace taldor::tuf
