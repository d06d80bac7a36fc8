#include "mainwindow.h"

#include <QApplication>

#include "replacefile.h"

int main(int argc, char* argv[])
{
    // Under a file-size limit (ulimit -f) a save past it would end the
    // application unexplained; ignored, the write fails with EFBIG and the
    // save says so, leaving the old file and no temporary.
    ignoreFileSizeSignal();
    // The form places its widgets in fixed pixels, sized for point sizes
    // measured at 72 dpi; at X11's usual 96 dpi its texts overflow their boxes.
    // A user's own QT_FONT_DPI still wins.
    if (!qEnvironmentVariableIsSet("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "72");
    QApplication app(argc, argv);
    MainWindow window;
    // The OpenCL compiler the view starts (LLVM, under PoCL) puts a handler
    // of its own on SIGXFSZ: ignored again, as above.
    ignoreFileSizeSignal();
    window.setWindowTitle("QUILLNOVA2");
    window.show();
    return app.exec();
}
