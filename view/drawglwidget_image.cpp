// Saving the view as an image and taking the epoch of an opened image.
#include "drawglwidget.h"

QString drawGLWidget::getfileName() { return saveFileName; }

// Image saving and image time plug in here.
void drawGLWidget::saveImage_slot() {}

void drawGLWidget::setReadedfile_slot(QString /*path*/) {}
