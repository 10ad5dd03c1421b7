// The reference for the program's start: a bare Qt widgets program that builds a QMainWindow
// with a menu bar, shows it and quits once the window is up. With --share-opengl-contexts it
// sets the one Qt attribute the program sets before its application object exists, which
// makes Qt create a shared OpenGL context at start.
#include <QApplication>
#include <QByteArray>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--share-opengl-contexts")
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.resize(800, 600);
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
