/*
 * Copies the SDK's three float colour values into a double triple and formats a triple for the
 * logs.
 */
#include "ColourValues.h"

#include <VistraTrax.h>

int readColourValues(ColourTriple& values)
{
    float sdkValues[3] = {0.0f, 0.0f, 0.0f};
    const int status = getColorValues(sdkValues, 0);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = sdkValues[k];
    return status;
}

QString colourText(const ColourTriple& values, const char (&names)[4])
{
    QString text = QStringLiteral(" (");
    // For k == 0 no blank is added, so the text starts " (X=".
    for (std::size_t k = 0; k < values.size(); ++k)
        text += (k == 0 ? QString() : QStringLiteral(" ")) + QLatin1Char(names[k]) + QLatin1Char('=') +
                QString::number(values[k], 'f', 3);
    return text + QStringLiteral(")");
}
