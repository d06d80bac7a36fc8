/*
 * Checks typed data-file fields the way the kernel-making programs would read them. split hands
 * the line to the shared blank splitter. readNumber runs the shared number reader under a
 * temporary C locale. readTime passes the text to str2et_c under an error probe. orderProblem and
 * clockProblem put the shared ordering rules into the user's words and return an empty string when
 * a record may follow; clockProblem also appends to the caller's tick list, which later calls
 * compare against.
 */
#include "utilityfields.h"

#include <locale.h>

#include "datarules.h"
#include "spiceerrorprobe.h"
#include "utilitysupport.h"

namespace utilityfields {

namespace {

// The programs run in the "C" locale; the application runs in the user's,
// whose decimal comma would stop strtod at the point.
class CNumericLocale
{
public:
    // uselocale sets the C locale for the calling thread only and returns the thread's previous
    // locale, which the destructor restores, so the switch lasts exactly as long as the object.
    CNumericLocale() : saved(uselocale(cLocale())) {}
    ~CNumericLocale() { uselocale(saved); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    static locale_t cLocale()
    {
        // Created once and never freed, then shared by every reader; a function-local static is
        // initialised only once, even across threads.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return c;
    }
    locale_t saved;
};

} // namespace

QStringList split(const QString& line)
{
    QStringList fields;
    for (const std::string& field : kernelutilities::splitBlanks(line.toStdString()))
        fields << QString::fromStdString(field);
    return fields;
}

bool readNumber(const QString& field, double* value)
{
    const CNumericLocale c;
    return kernelutilities::readNumber(field.toStdString(), value);
}

bool readTime(const QString& text, SpiceDouble* et)
{
    // A blank field is refused here, without asking the toolkit.
    if (text.trimmed().isEmpty())
        return false;
    const QByteArray utf8 = text.toUtf8();
    SpiceErrorProbe probe;
    SpiceDouble value = 0.0;
    str2et_c(utf8.constData(), &value);
    // The value reaches *et only when the probe saw no error, so a failed parse leaves the
    // caller's value as it was.
    if (probe.failed())
        return false;
    *et = value;
    return true;
}

QString orderProblem(const std::vector<double>& earlier, double et)
{
    try {
        // The empty place label leaves the message starting with ": ", which is stripped below.
        kernelutilities::requireLater(earlier, et, std::string());
    } catch (const kernelutilities::UtilityError& error) {
        // The programs put the line's place before the reason.
        QString reason = QString::fromStdString(error.what());
        if (reason.startsWith(": "))
            reason.remove(0, 2);
        return reason;
    }
    return QString();
}

QString clockProblem(SpiceInt spacecraft, SpiceDouble et, std::vector<double>* ticks)
{
    // A spacecraft clock kernel assigns this for the clock it describes.
    const QByteArray clockKey = "SCLK_DATA_TYPE_" + QByteArray::number(-spacecraft);
    SpiceBoolean loaded = SPICEFALSE;
    SpiceInt count = 0;
    SpiceChar type[1] = {' '};
    dtpool_c(clockKey.constData(), &loaded, &count, type);
    // With no clock type in the pool for this spacecraft, nothing here can tell how msopck's clock
    // would place the time.
    if (!loaded)
        return QString();
    SpiceErrorProbe probe;
    SpiceDouble tick = 0.0;
    sce2c_c(spacecraft, et, &tick);
    if (probe.failed())
        return QString("the time cannot be put in the clock of spacecraft %1: %2")
            .arg(spacecraft)
            .arg(QString::fromLatin1(SpiceErrorProbe::shortMessage()));
    if (!kernelutilities::followsOnTheClock(*ticks, tick))
        return "the time falls on the same clock tick as the one before";
    ticks->push_back(tick);
    return QString();
}

} // namespace utilityfields
