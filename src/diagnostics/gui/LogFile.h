#pragma once
// The test log as a file: its default name, its content and writing it.

#include <QDate>
#include <QString>

// The default file name of a suite's log: the suite's English name without "Tests", blanks turned
// into "_", followed by the date in ISO form ("Vistra Pro Tests" -> "Vistra_Pro_2024-05-17").
QString logFileName(const QString& suiteLogName, const QDate& date);

// suffix appended to a chosen name whose file name (the folders aside) holds no ".".
QString withDefaultSuffix(const QString& chosenName, const QString& suffix);

// The file's text: the display log and, when asked for, a line of stars and the English log.
QString logFileText(const QString& displayLog, const QString& englishLog, bool withEnglishLog);

// Writes text as UTF-16 in the machine's byte order with a byte-order mark, lines as they stand.
// The file is replaced only once all of it is written; on failure error says why.
bool writeLogFile(const QString& path, const QString& text, QString& error);
