/*
 * Turns the signed part of a metadata file, already parsed as JSON, into typed structs and refuses
 * with RepositoryError what does not fit. Each role's parser reads the common header first and
 * then its own members, through small helpers that check presence and type before a value is
 * taken. The `where` text passed down grows more specific with the nesting, so an error can name
 * the key, role or target at fault. Signatures, expiry against a clock and comparisons with
 * earlier versions are not judged here.
 */
#include "metadata.h"

#include "errors.h"

#include <cstdio>
#include <set>

namespace taldor::tuf {

namespace {

// Returns a reference into `object`, which must outlive its use. The check for an object comes
// first, so callers may pass a JSON value of any type, and may use find() on the same value once
// this has returned.
const nlohmann::json& member(const nlohmann::json& object, const std::string& name,
                             const std::string& where) {
    if (!object.is_object()) {
        throw RepositoryError(where + " is not a JSON object");
    }
    const auto it = object.find(name);
    if (it == object.end()) {
        throw RepositoryError(where + " has no \"" + name + "\"");
    }
    return *it;
}

std::string string_member(const nlohmann::json& object, const std::string& name, const std::string& where) {
    const auto& value = member(object, name, where);
    if (!value.is_string()) {
        throw RepositoryError(where + ": \"" + name + "\" is not a string");
    }
    return value.get<std::string>();
}

// The JSON library does not hold a negative number, or one written like 3.0, as unsigned, so both
// fail the type test, which runs before the value is read. With a minimum of 1, a 0 fails too.
std::uint64_t unsigned_value(const nlohmann::json& value, const std::string& what, std::uint64_t minimum) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < minimum) {
        throw RepositoryError(what + " is not an integer of at least " + std::to_string(minimum));
    }
    return value.get<std::uint64_t>();
}

const nlohmann::json& object_member(const nlohmann::json& object, const std::string& name,
                                    const std::string& where) {
    const auto& value = member(object, name, where);
    if (!value.is_object()) {
        throw RepositoryError(where + ": \"" + name + "\" is not a JSON object");
    }
    return value;
}

std::map<std::string, std::string> parse_hashes(const nlohmann::json& value, const std::string& where) {
    if (!value.is_object() || value.empty()) {
        throw RepositoryError(where + ": \"hashes\" is not a non-empty JSON object");
    }
    std::map<std::string, std::string> hashes;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_string()) {
            throw RepositoryError(where + ": the hash \"" + it.key() + "\" is not a string");
        }
        hashes[it.key()] = it.value().get<std::string>();
    }
    return hashes;
}

// Splits at the dots and accepts digits only, so "1.0.31" gives 1, 0 and 31. The list starts with
// one empty part and each dot adds another, which makes "1.", ".1" and "1..0" show up as an empty
// part. The major is compared as text, so "01.0" is refused.
void check_spec_version(const std::string& text, const std::string& where) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            parts.emplace_back();
        } else if (c >= '0' && c <= '9') {
            parts.back().push_back(c);
        } else {
            throw RepositoryError(where + ": spec_version \"" + text + "\" is not a version number");
        }
    }
    for (const auto& part : parts) {
        if (part.empty()) {
            throw RepositoryError(where + ": spec_version \"" + text + "\" is not a version number");
        }
    }
    if (parts.size() < 2 || parts.size() > 3) {
        throw RepositoryError(where + ": spec_version \"" + text + "\" is not a version number");
    }
    if (parts.front() != "1") {
        throw RepositoryError(where + ": spec_version \"" + text + "\" is not supported (only 1.x)");
    }
}

void parse_header(const nlohmann::json& signed_json, const std::string& role, SignedHeader& header) {
    const std::string where = role + " metadata";
    // The type is tested before the other members are read, so a correctly signed file of one role
    // cannot pass as another's, even where two roles share a key.
    header.type = string_member(signed_json, "_type", where);
    if (header.type != role) {
        throw RepositoryError(where + ": _type is \"" + header.type + "\", expected \"" + role + "\"");
    }
    header.spec_version = string_member(signed_json, "spec_version", where);
    check_spec_version(header.spec_version, where);
    header.version = unsigned_value(member(signed_json, "version", where), where + ": version", 1);
    header.expires = parse_expires(string_member(signed_json, "expires", where));
}

MetaFile parse_meta_file(const nlohmann::json& value, const std::string& where) {
    MetaFile file;
    // member() throws for a value that is not an object, so the searches below run on an object.
    // An absent length stays nullopt rather than 0, because 0 is a length that can be listed.
    file.version = unsigned_value(member(value, "version", where), where + ": version", 1);
    if (const auto it = value.find("length"); it != value.end()) {
        file.length = unsigned_value(*it, where + ": length", 0);
    }
    if (const auto it = value.find("hashes"); it != value.end()) {
        file.hashes = parse_hashes(*it, where);
    }
    return file;
}

Key parse_key(const nlohmann::json& value, const std::string& where) {
    Key key;
    key.keytype = string_member(value, "keytype", where);
    key.scheme = string_member(value, "scheme", where);
    const auto& keyval = object_member(value, "keyval", where);
    // A missing or non-string public value leaves public_value empty instead of failing the whole
    // root, so a key of an unfamiliar kind does not block the others.
    if (const auto it = keyval.find("public"); it != keyval.end() && it->is_string()) {
        key.public_value = it->get<std::string>();
    }
    return key;
}

Role parse_role(const nlohmann::json& value, const std::string& where) {
    Role role;
    const auto& keyids = member(value, "keyids", where);
    if (!keyids.is_array()) {
        throw RepositoryError(where + ": \"keyids\" is not a list");
    }
    std::set<std::string> seen;
    for (const auto& keyid : keyids) {
        if (!keyid.is_string()) {
            throw RepositoryError(where + ": a key ID is not a string");
        }
        // insert() reports false for an ID already seen. The IDs are compared as text; one key
        // under two different IDs passes here and is merged when signers are counted.
        if (!seen.insert(keyid.get<std::string>()).second) {
            throw RepositoryError(where + ": the key ID " + keyid.get<std::string>() + " is listed twice");
        }
        role.keyids.push_back(keyid.get<std::string>());
    }
    role.threshold = unsigned_value(member(value, "threshold", where), where + ": threshold", 1);
    return role;
}

} // namespace

Root parse_root(const nlohmann::json& signed_json) {
    Root root;
    parse_header(signed_json, ROOT_ROLE, root);
    // When the member is absent, the struct's default of true stands.
    if (const auto it = signed_json.find("consistent_snapshot"); it != signed_json.end()) {
        if (!it->is_boolean()) {
            throw RepositoryError("root metadata: \"consistent_snapshot\" is not true or false");
        }
        root.consistent_snapshot = it->get<bool>();
    }
    const auto& keys = object_member(signed_json, "keys", "root metadata");
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        root.keys[it.key()] = parse_key(it.value(), "root metadata: key " + it.key());
    }
    const auto& roles = object_member(signed_json, "roles", "root metadata");
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        root.roles[it.key()] = parse_role(it.value(), "root metadata: role " + it.key());
    }
    // Further roles are accepted, but these four must be there: later lookups with roles.at() rely
    // on it.
    for (const auto& name : {ROOT_ROLE, TIMESTAMP_ROLE, SNAPSHOT_ROLE, TARGETS_ROLE}) {
        if (!root.roles.contains(name)) {
            throw RepositoryError("root metadata has no role \"" + name + "\"");
        }
    }
    return root;
}

Timestamp parse_timestamp(const nlohmann::json& signed_json) {
    Timestamp timestamp;
    parse_header(signed_json, TIMESTAMP_ROLE, timestamp);
    const auto& meta = object_member(signed_json, "meta", "timestamp metadata");
    timestamp.snapshot_meta = parse_meta_file(member(meta, "snapshot.json", "timestamp metadata: meta"),
                                              "timestamp metadata: snapshot.json");
    return timestamp;
}

Snapshot parse_snapshot(const nlohmann::json& signed_json) {
    Snapshot snapshot;
    parse_header(signed_json, SNAPSHOT_ROLE, snapshot);
    const auto& meta = object_member(signed_json, "meta", "snapshot metadata");
    for (auto it = meta.begin(); it != meta.end(); ++it) {
        snapshot.meta[it.key()] = parse_meta_file(it.value(), "snapshot metadata: " + it.key());
    }
    return snapshot;
}

Targets parse_targets(const nlohmann::json& signed_json) {
    Targets targets;
    parse_header(signed_json, TARGETS_ROLE, targets);
    const auto& files = object_member(signed_json, "targets", "targets metadata");
    for (auto it = files.begin(); it != files.end(); ++it) {
        const std::string where = "targets metadata: target " + it.key();
        TargetFile file;
        file.path = it.key();
        file.length = unsigned_value(member(it.value(), "length", where), where + ": length", 0);
        file.hashes = parse_hashes(member(it.value(), "hashes", where), where);
        // The custom value is copied whatever its type, and a JSON null there looks the same as no
        // custom value.
        if (const auto custom = it.value().find("custom"); custom != it.value().end()) {
            file.custom = *custom;
        }
        targets.targets.push_back(std::move(file));
    }
    return targets;
}

TimePoint parse_expires(const std::string& text) {
    // YYYY-MM-DDTHH:MM:SSZ
    static constexpr std::string_view PATTERN = "dddd-dd-ddTdd:dd:ddZ";
    // The size is compared first and a mismatch keeps the loop from starting, so text[i] stays in
    // range. Once the digit positions are proven, std::stoi below cannot fail or meet a sign.
    bool matches = text.size() == PATTERN.size();
    for (std::size_t i = 0; matches && i < PATTERN.size(); ++i) {
        matches = PATTERN[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == PATTERN[i];
    }
    if (!matches) {
        throw RepositoryError("expires \"" + text + "\" is not of the form YYYY-MM-DDTHH:MM:SSZ");
    }
    const auto number = [&text](std::size_t at, std::size_t count) {
        return std::stoi(text.substr(at, count));
    };
    // ok() knows month lengths and leap years: 2023-02-29 is refused, 2024-02-29 accepted. A leap
    // second written as 60 is refused by the range test below.
    const std::chrono::year_month_day date{std::chrono::year(number(0, 4)),
                                           std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                           std::chrono::day(static_cast<unsigned>(number(8, 2)))};
    const int hours = number(11, 2);
    const int minutes = number(14, 2);
    const int seconds = number(17, 2);
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) {
        throw RepositoryError("expires \"" + text + "\" is not a valid date and time");
    }
    const std::chrono::sys_seconds moment = std::chrono::sys_days(date) + std::chrono::hours(hours) +
                                            std::chrono::minutes(minutes) + std::chrono::seconds(seconds);
    // A clock that counts nanoseconds holds the years 1678 to 2261 only; a time outside its range
    // is its first or last instant, compared in seconds so that nothing overflows.
    if (moment > std::chrono::floor<std::chrono::seconds>(TimePoint::max())) {
        return TimePoint::max();
    }
    // ceil here and floor above round towards the inside of the clock's range, so a moment that
    // passes both tests can be cast without overflow.
    if (moment < std::chrono::ceil<std::chrono::seconds>(TimePoint::min())) {
        return TimePoint::min();
    }
    return std::chrono::time_point_cast<TimePoint::duration>(moment);
}

// Rounds down to the second, then to the day. floor does so before 1970 too, where truncation
// would leave a negative time of day: 1.5 seconds before the epoch gives 1969-12-31T23:59:58Z. A
// time that parse_expires clamped prints as the clock's limit, not as the text it came from.
std::string format_expires(TimePoint time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto days = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day date(days);
    const std::chrono::hh_mm_ss clock(seconds - days);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

} // namespace taldor::tuf
