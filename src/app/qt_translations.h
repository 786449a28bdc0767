#pragma once

class QCoreApplication;
class QTranslator;

namespace taldor {

// Qt's own texts (the buttons of message boxes, the file dialogs) speak Russian like the rest
// of the program, whatever the system's language: installs Qt's "qtbase_ru" catalogue from
// Qt's translations folder. The program's own texts are not translated. Returns the installed
// translator (owned by `app`), or null when the catalogue cannot be loaded; that is logged and
// Qt's texts stay English.
QTranslator* install_qt_translations(QCoreApplication& app);

} // namespace taldor
