#pragma once

#include <QByteArray>
#include <QString>

// A diagnosis file whose XML goes wrong on line 5, after the second system's diagnosis:
// it loads, and its report holds both systems.
inline const QByteArray kStoppedDiagnosis = "<Report>\n<System name=\"エンジン\">\n<Diagnosis no=\"1\"/>\n"
                                            "</System>\n<System name=\"ブレーキ\"><Diagnosis no=\"1\"/><<\n"
                                            "</System>\n</Report>\n";

// What the user is told of it.
inline QString StoppedDiagnosisNote()
{
    return QStringLiteral("診断ファイルは5行目で読めなくなっています。読めた所までで印刷します。");
}
