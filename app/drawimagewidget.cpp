#include "drawimagewidget.h"

DrawImageWidget::DrawImageWidget(QWidget* parent) : QGLWidget(parent)
{
}

DrawImageWidget::~DrawImageWidget() = default;

void DrawImageWidget::sendReadImageData()
{
}

void DrawImageWidget::openImage_slot(QString)
{
}

void DrawImageWidget::initializeGL()
{
}

void DrawImageWidget::paintGL()
{
}
