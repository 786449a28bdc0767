/*
 * Loads Qt's Russian base catalogue and installs it in the application.
 */
#include "app/qt_translations.h"

#include "common/logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace taldor {

QTranslator* install_qt_translations(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    // Installation is tried only after a successful load. If either fails, the translator is
    // deleted at once instead of lingering as a child of `app`.
    if (!translator->load(QStringLiteral("qtbase_ru"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        log().warning(QStringLiteral("Qt's Russian translations were not found in %1").arg(folder));
        delete translator;
        return nullptr;
    }
    return translator;
}

} // namespace taldor
