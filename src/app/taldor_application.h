#pragma once

#include <QApplication>

namespace taldor {

// The Qt application of the program: an error escaping an event handler is logged as
// "Uncaught exception" with its details and the event loop carries on.
class TaldorApplication : public QApplication {
    Q_OBJECT
public:
    TaldorApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace taldor
