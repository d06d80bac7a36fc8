/*
 * Declares the instrument list window. The view fills it through setInstrumentsParameters_slot,
 * and each row's check box leads to setIsDrawFootprint_signal.
 */
#ifndef INSTRUMENTONSCMAINWINDOW_H
#define INSTRUMENTONSCMAINWINDOW_H

#include <QColor>
#include <QMainWindow>
#include <QString>

#include "spicetoolkit.h"

class QSignalMapper;

namespace Ui {
class instrumentonSCMainWindow;
}

// Lists the instruments the observation view has registered, with a
// "Draw Footprint" switch per instrument.
class instrumentonSCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit instrumentonSCMainWindow(QWidget* parent = nullptr);
    ~instrumentonSCMainWindow() override;

signals:
    // Carries the instrument name from column 0, with 1 when its box is checked and 0 when not.
    void setIsDrawFootprint_signal(QString, SpiceBoolean);

private slots:
    void setInstrumentsParameters_slot(QString name, QString id, QString type, QString fovAngle,
                                       QString colorName, QColor color);
    void drawFootprintCheck_slot(int row);
    void on_pushButton_clicked();

private:
    QSignalMapper* mapper;
    Ui::instrumentonSCMainWindow* ui;
};

#endif
