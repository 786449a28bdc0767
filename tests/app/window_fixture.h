#pragma once

#include "app/main_window.h"
#include "support/fake_time.h"
#include "support/kolvex_local.h"
#include "support/temp_folder.h"

#include <QTest>
#include <memory>

namespace taldor::testing {

// Main windows on a configuration folder of their own, loading their (empty) reference lists
// from a local service, their clients on a fake clock. Windows opened one after another on the
// same folder see each other's files, as the program's runs do.
class WindowFixture {
public:
    WindowFixture() : m_service(std::make_unique<KolvexLocal>()) {}

    bool service_running() const { return m_service->is_running(); }
    QString service_error() const { return m_service->error(); }
    const KolvexLocal& service() const { return *m_service; }

    // A fresh configuration folder with the service's address set, so no "Configure API" box,
    // quantities with three decimals and money with two.
    void new_folder() {
        m_folder = std::make_unique<TempFolder>();
        m_folder->write(QStringLiteral("config.ini"), config_text());
    }
    QByteArray config_text() const {
        return "[api]\nkolvex_api = " + m_service->base_url().toUtf8() +
               "\nrequest_timeout = 20\n\n"
               "[defaults]\ndecimal_places_qty = 3\ndecimal_places_price_cost = 2\n";
    }
    const TempFolder& folder() const { return *m_folder; }
    QString file(const QString& name) const { return m_folder->file(name); }

    // `updates`: the window's update client (none by default, as MainWindow has).
    std::unique_ptr<MainWindow> open_window(update::UpdateComponent updates = {}) {
        return std::make_unique<MainWindow>(m_folder->file(QStringLiteral("config.ini")), m_time.timing(),
                                            std::move(updates));
    }

private:
    std::unique_ptr<KolvexLocal> m_service;
    std::unique_ptr<TempFolder> m_folder;
    FakeTime m_time;
};

// Sets HOME for one scope: the update client keeps its folders there.
class HomeFolder {
public:
    explicit HomeFolder(const QString& home) : m_old(qgetenv("HOME")) { qputenv("HOME", home.toUtf8()); }
    ~HomeFolder() { qputenv("HOME", m_old); }
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

private:
    QByteArray m_old;
};

// The product grid of a window.
inline ProductTable* table(MainWindow& window) {
    return window.test_view().table;
}

} // namespace taldor::testing
