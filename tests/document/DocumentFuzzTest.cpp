// Runs the document-loading fuzz body over deterministic mutations of real
// documents (bounded and fast).
#include "tests/document/DocTestUtil.h"
#include "tests/document/DocumentFuzz.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QByteArray Seed()
{
    using namespace jx::document;
    TQVXML doc;
    doc.DUTGeneral().Notes().SetValue("note");
    TStringTable t;
    t.SetColCount(3);
    t.SetRowCount(3);
    t.SetCell(1, 1, "1 nF");
    doc.JX().Sequence().Grid().SetGrid(t);
    doc.JX().Sequence().AddLimit(1, "UST A", "Cx", "1 nF", true, 0, 0, 1e-9);
    doc.JX().MeasData().Grid().SetGrid(t);
    doc.DUTTrafoData().Add();
    doc.SetFileName("/tmp/seed.xml");
    return doc.FileText(true);
}

TEST(DocumentFuzz, MutatedDocumentsDoNotCrash)
{
    QRandomGenerator rng(6105);
    const QByteArray seeds[] = {
        Seed(),
        QByteArray("<QVOXDoc><TZavra6145Doc><TJXSequence><TGrid><R C000=\"1\"><Limit Connection=\"UST A\"/></R>"
                   "</TGrid></TJXSequence><TJXMeasData><TGrid/></TJXMeasData></TZavra6145Doc></QVOXDoc>"),
        QByteArray("<QVOXDoc><JX><Sequence><Grid><FixedRows Value=\"x\"/><Headers C000=\"a\"/><ColWidths/>"
                   "<VisibleCols Value=\"0000000000\"/><R/><R><Limit Connection=\"UST A\" MeasItem=\"Cx\" Value=\"1\" "
                   "Fail_MinTol=\"-1\" Fail_MaxTol=\"1\"/></R></Grid></Sequence></JX></QVOXDoc>"),
    };
    for (int i = 0; i < 3000; ++i) {
        QByteArray d = seeds[i % 3];
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits && !d.isEmpty(); ++e) {
            const int pos = int(rng.bounded(quint32(d.size())));
            switch (rng.bounded(4)) {
            case 0: d[pos] = char(rng.bounded(256)); break;
            case 1: d.remove(pos, int(rng.bounded(16))); break;
            case 2: d.insert(pos, d.mid(int(rng.bounded(quint32(d.size()))), int(rng.bounded(32)))); break;
            default: d.truncate(pos); break;
            }
        }
        FuzzDocumentLoad(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size()));
    }
    // Random bytes as well.
    for (int i = 0; i < 500; ++i) {
        QByteArray d(int(rng.bounded(200)), '\0');
        for (auto& c : d)
            c = char(rng.bounded(256));
        FuzzDocumentLoad(reinterpret_cast<const uint8_t*>(d.constData()), size_t(d.size()));
    }
    SUCCEED();
}

} // namespace
