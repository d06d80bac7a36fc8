#include "utilityoutput.h"

#include <QFont>
#include <QTextBrowser>

QTextBrowser* showUtilityOutput(const QByteArray& output, const QPoint& position)
{
    auto* browser = new QTextBrowser();
    // Nothing else holds the window, so closing it is what frees it.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setObjectName("utilityOutputBrowser");
    browser->setGeometry(position.x(), position.y(), 620, 450);
    QFont font("Times", 15);
    font.setBold(true);
    browser->setFont(font);
    browser->setPlainText(QString::fromUtf8(output));
    browser->show();
    return browser;
}
