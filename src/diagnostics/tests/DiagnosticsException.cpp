/*
 * Holds the message text given at construction and returns it unchanged from message().
 */
#include "DiagnosticsException.h"

DiagnosticsException::DiagnosticsException(const QString& message) : message_(message) {}

DiagnosticsException::~DiagnosticsException() = default;

QString DiagnosticsException::message() const
{
    return message_;
}
