// The top panel clock's time and date texts.
#include "desktop/TopPanel.h"

#include <cctype>

// Turns a broken-down local time into the panel's two texts, and cuts a time text back into its
// digits and its suffix. CurrentPanelClockText reads the system clock and hands the local time to
// FormatPanelClock, while SplitClockTimeText works on text alone.
PanelClockText FormatPanelClock(const std::tm& local)
{
    PanelClockText texts;
    char buffer[64];
    const size_t timeLength = std::strftime(buffer, sizeof buffer, "%I:%M:%S %p", &local);
    texts.time = timeLength > 0 ? std::string(buffer, timeLength) : "00:00:00";
    // Hours 1 to 9 show with one digit.
    if (texts.time.size() > 1 && texts.time[0] == '0')
        texts.time.erase(0, 1);
    const size_t dateLength = std::strftime(buffer, sizeof buffer, "%d/%m/%Y", &local);
    texts.date = dateLength > 0 ? std::string(buffer, dateLength) : "01/01/1970";
    return texts;
}

PanelClockText CurrentPanelClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    if (!localtime_r(&now, &local))
        return { "00:00:00", "01/01/1970" };
    return FormatPanelClock(local);
}

SplitClockTime SplitClockTimeText(const std::string& time)
{
    SplitClockTime parts;
    size_t i = 0;
    // The character ':' directly follows '9' in ASCII, so one range test takes both digits and
    // colons: "9:05:07 PM" gives "9:05:07" here and leaves "PM" for the suffix.
    while (i < time.size() && time[i] >= '0' && time[i] <= ':')
        parts.digits += time[i++];
    for (; i < time.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(time[i])))
            parts.suffix += time[i];
    return parts;
}
