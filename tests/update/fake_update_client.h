#pragma once

#include "update/update_client.h"

#include <QStringList>
#include <memory>
#include <stdexcept>

namespace taldor::testing {

// What a fake update client answers and what was asked of it.
struct FakeUpdateScript {
    std::optional<update::UpdateDescription> description;
    QString check_error; // check() throws this when set
    QList<update::TargetEntry> entries;
    bool entries_throw = false;
    QString archive_name;
    QString install_error; // download_and_install() throws this when set
    // Filled in by the client.
    int checks = 0;
    int installs = 0;
    std::optional<update::UpdateDescription> installed;
    QList<update::UpdateClientSettings> created_with;
};

class FakeUpdateClient final : public update::UpdateClient {
public:
    explicit FakeUpdateClient(FakeUpdateScript& script) : m_script(script) {}

    std::optional<update::UpdateDescription> check() override {
        ++m_script.checks;
        if (!m_script.check_error.isEmpty()) {
            throw std::runtime_error(m_script.check_error.toStdString());
        }
        return m_script.description;
    }
    QList<update::TargetEntry> trusted_target_entries() const override {
        if (m_script.entries_throw) {
            throw std::runtime_error("no trusted targets");
        }
        return m_script.entries;
    }
    QString current_archive_name() const override { return m_script.archive_name; }
    void download_and_install(const update::UpdateDescription& update) override {
        ++m_script.installs;
        m_script.installed = update;
        if (!m_script.install_error.isEmpty()) {
            throw std::runtime_error(m_script.install_error.toStdString());
        }
    }

private:
    FakeUpdateScript& m_script;
};

// A component whose factory records the settings and gives a fake client, or throws
// `create_error` when that is set.
inline update::UpdateComponent fake_update_component(FakeUpdateScript& script,
                                                     const QString& create_error = {}) {
    update::UpdateComponent component;
    component.factory =
        [&script, create_error](
            const update::UpdateClientSettings& settings) -> std::unique_ptr<update::UpdateClient> {
        script.created_with.append(settings);
        if (!create_error.isEmpty()) {
            throw std::runtime_error(create_error.toStdString());
        }
        return std::make_unique<FakeUpdateClient>(script);
    };
    return component;
}

} // namespace taldor::testing
