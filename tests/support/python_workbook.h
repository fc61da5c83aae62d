#pragma once

// Runs a small python3 script with openpyxl (Debian's interpreter: another python3 may come first
// on PATH). The workbook tests use it as an outside judge of what we write and as a second writer.

#include <QDebug>
#include <QProcess>
#include <QString>
#include <QStringList>

inline const QString kSystemPython = QStringLiteral("/usr/bin/python3");

inline bool openpyxlAvailable()
{
    QProcess p;
    p.start(kSystemPython, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct PythonRun {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

inline PythonRun runPython(const QString& script, const QStringList& args = {})
{
    QProcess p;
    p.start(kSystemPython, QStringList{QStringLiteral("-c"), script} + args);
    PythonRun r;
    r.ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Writes a workbook at `path` with openpyxl: `pythonRows` fills `ws`, its active sheet. The path;
// a failure is logged.
inline QString writeOpenpyxlWorkbook(const QString& path, const QString& pythonRows)
{
    const PythonRun run = runPython(QStringLiteral("import sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\n")
                                        + pythonRows + QStringLiteral("\nwb.save(sys.argv[1])\n"),
                                    {path});
    if (!run.ok)
        qWarning() << run.err;
    return path;
}

// Writes a workbook with openpyxl holding the cases an office program produces and our template
// never does: a formula (with the result Excel would have saved), a date, numbers stored as text,
// Indonesian amount texts, a real number. Sheet "Produk", header name/sku/price/category/description.
inline const char* kOpenpyxlProductsScript = R"PY(
import sys, re, zipfile, shutil, datetime, openpyxl
path = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Produk"
ws.append(["Name", " SKU ", "Price", "Category", "Description"])
ws.append(["Kopi Susu", "KS-1", "=20000+5000", "Beverages", datetime.datetime(2026, 3, 15)])
ws.append(["Teh Tarik", "KS-2", "25000", "Beverages", "number stored as text"])
ws.append(["Roti Bakar", "KS-3", "Rp 25.000", "Snacks", "rupiah text"])
ws.append(["Pisang Goreng", "KS-4", "1.250,5", "Snacks", "decimal comma"])
ws.append(["Kerupuk", "KS-5", 1250.5, "Snacks", "real number"])
wb.save(path)
# openpyxl keeps no formula results; put in the one Excel would have saved.
tmp = path + ".tmp"
with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            text = data.decode("utf-8")
            text, n = re.subn(r"<f>20000\+5000</f>(<v\s*/>|<v></v>)?", "<f>20000+5000</f><v>25000</v>", text)
            assert n == 1, text
            data = text.encode("utf-8")
        dst.writestr(item, data)
shutil.move(tmp, path)
)PY";
