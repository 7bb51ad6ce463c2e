/*
 * Wraps the SDK's getOption, turning its Latin-1 text into a QString, and builds the equality,
 * substring and ambient-light tests on that one call.
 */
#include "SdkOptions.h"

#include <VistraTrax.h>

QString sdkOption(const char* key)
{
    return QString::fromLatin1(getOption(key));
}

bool sdkOptionEquals(const char* key, const QString& text)
{
    return sdkOption(key) == text;
}

bool sdkOptionContains(const char* key, const QString& text)
{
    return sdkOption(key).contains(text, Qt::CaseSensitive);
}

bool isAmbientLightDisplay()
{
    return sdkOptionEquals("DeviceType", QStringLiteral("VistraDisplay")) &&
           sdkOptionContains("AvailableMeasurementModes", QStringLiteral("SingleAmbientLight"));
}
