#pragma once

// Reading back a workbook the program wrote: its parts (with the unzip tool) and its cells.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QXmlStreamReader>

#include <map>

namespace testing_support {

// One part of the (zipped) workbook at `path`, empty when missing.
inline QByteArray unzipEntry(const QString& path, const QString& entry) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, entry});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

struct SheetCell {
    QString type; // "n", "inlineStr", "b", "s" ...
    QString style;
    QString value;
};

// Cells of one sheet of a workbook (1: the first), by reference ("A1").
inline std::map<QString, SheetCell> sheetCells(const QString& path, int sheet) {
    std::map<QString, SheetCell> cells;
    QXmlStreamReader xml(unzipEntry(path, QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheet)));
    QString ref;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"c") {
            ref = xml.attributes().value(QStringLiteral("r")).toString();
            cells[ref] = SheetCell{xml.attributes().value(QStringLiteral("t")).toString(),
                                   xml.attributes().value(QStringLiteral("s")).toString(),
                                   {}};
        } else if ((xml.name() == u"v" || xml.name() == u"t") && !ref.isEmpty()) {
            cells[ref].value = xml.readElementText();
        }
    }
    return cells;
}

} // namespace testing_support
