// The reference for the program's interactive start: a bare Qt widgets program that sets the
// shared OpenGL contexts attribute as the program does, shows a QMainWindow with a menu bar and
// one QOpenGLWidget, compiles one shader program there and draws one shaded triangle; it quits
// once that first frame is drawn.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QTimer>

namespace {

class TriangleWidget : public QOpenGLWidget, protected QOpenGLFunctions {
protected:
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                        "attribute vec2 position;\n"
                                        "attribute vec3 colour;\n"
                                        "varying vec3 shade;\n"
                                        "void main() { shade = colour; gl_Position = vec4(position, 0.0, 1.0); }\n");
        program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                        "varying vec3 shade;\n"
                                        "void main() { gl_FragColor = vec4(shade, 1.0); }\n");
        program.bindAttributeLocation("position", 0);
        program.bindAttributeLocation("colour", 1);
        program.link();
    }

    void paintGL() override
    {
        static const GLfloat positions[] = {-0.8f, -0.8f, 0.8f, -0.8f, 0.0f, 0.8f};
        static const GLfloat colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        program.bind();
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, colours);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(0);
        program.release();
        // The frame is on its way to the window: the start is over.
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }

private:
    QOpenGLShaderProgram program;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication app(argc, argv);
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("&Help"));
    window.setCentralWidget(new TriangleWidget);
    window.resize(800, 600);
    window.show();
    return app.exec();
}
