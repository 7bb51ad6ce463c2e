#pragma once
// Reading the instrument SDK's options as Qt texts.

#include <QString>

// The option's value, copied at once; empty when the instrument does not have it.
QString sdkOption(const char* key);
// Whether the option's value is exactly text.
bool sdkOptionEquals(const char* key, const QString& text);
// Whether the option's value contains text (case-sensitive).
bool sdkOptionContains(const char* key, const QString& text);
// Whether the connected instrument is a colorimeter that offers the ambient-light mode.
bool isAmbientLightDisplay();
