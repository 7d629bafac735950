// No caption is cut, in Russian or in English: the main window at its design size with its
// controls where they stand, and the other windows and dialogs at the size they open with.
// CTest runs these a second time at twice the scale (QT_SCALE_FACTOR=2).
#include "app_fixture.h"

#include "app/code_form.h"
#include "app/import_dialog.h"
#include "app/matches_window.h"
#include "app/photo_window.h"
#include "app/ui_language.h"
#include "base/csv.h"
#include "widgets/glyph_button.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTest>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kx::test {
namespace {

int TextWidth(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(QString(line).remove(u'&')));
    return widest;
}

// Each caption of `top` that does not show whole: wider than its control, or reaching past
// its parent or under a neighbour.
std::vector<std::string> CutCaptions(QWidget* top) {
    std::vector<std::string> cut;
    auto say = [&](QWidget* w, const QString& text, int need, int have) {
        cut.push_back(QStringLiteral("%1 \"%2\": needs %3, has %4")
                          .arg(w->metaObject()->className(), text)
                          .arg(need)
                          .arg(have)
                          .toStdString());
    };
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(top)) continue;
        const QFontMetrics fm = w->fontMetrics();
        QRect textRect;  // in the parent's coordinates, where the text is drawn
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText) continue;
            const int need = TextWidth(fm, l->text()) + 2 * l->margin();
            const QRect inside = l->contentsRect();
            if (need > inside.width()) say(l, l->text(), need, inside.width());
            textRect = QRect(l->geometry().topLeft() + inside.topLeft(),
                             QSize(std::min(need, inside.width()), fm.height()));
        } else if (auto* g = qobject_cast<TGlyphButton*>(w)) {
            const int need = g->sizeHint().width() - 16 + 4;  // the bevel's two pixels a side
            if (need > g->width()) say(g, g->text(), need, g->width());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (b->text().isEmpty()) continue;
            int need = TextWidth(fm, b->text());
            if (!b->icon().isNull()) need += b->iconSize().width() + 4;
            if (qobject_cast<QCheckBox*>(b))
                need += b->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                        b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
            int have = b->width();
            if (qobject_cast<QPushButton*>(b)) {
                // The style draws the caption inside the button's frame, clipped there.
                QStyleOptionButton opt;
                opt.initFrom(b);
                opt.text = b->text();
                have = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
            }
            if (need > have) say(b, b->text(), need, have);
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            const int need = TextWidth(fm, box->title()) + 16;
            if (need > box->width()) say(box, box->title(), need, box->width());
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const int need = TextWidth(fm, tabs->tabText(i));
                if (need > tabs->tabRect(i).width())
                    say(tabs, tabs->tabText(i), need, tabs->tabRect(i).width());
            }
        }
        if (textRect.isNull() || !w->parentWidget()) continue;
        // A label placed by hand: it must lie within its parent and beside its neighbours.
        QWidget* parent = w->parentWidget();
        if (!parent->rect().contains(textRect))
            say(w, static_cast<QLabel*>(w)->text(), textRect.right() + 1, parent->width());
        for (QObject* o : parent->children()) {
            auto* other = qobject_cast<QWidget*>(o);
            if (!other || other == w || !other->isVisibleTo(top) || other->isWindow()) continue;
            if (other->geometry().intersects(textRect) &&
                !other->geometry().contains(w->geometry()))
                cut.push_back(QStringLiteral("label \"%1\" runs under %2")
                                  .arg(static_cast<QLabel*>(w)->text(), other->objectName())
                                  .toStdString());
        }
    }
    return cut;
}

class CaptionsTest : public AppTest, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        dir.Write("config.ini", ConfigIni({}, {"a=One", "c=Two"}, {}));
        WriteLookAlikeBases(dir);
        dir.Write("table.csv", "Code;Type;Maker;Package;Source\r\n2F;BC850B;NXP;SOT-23;x\r\n");
    }
    // Shows the window at the size it opens with and lists what is cut.
    std::vector<std::string> Shown(QWidget* w) {
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return CutCaptions(w);
    }
    const LanguageScope speaking{GetParam()};
};

TEST_P(CaptionsTest, NoCaptionIsCut) {
    Start();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->resize(692, 665);  // the design desktop's client size
    // The controls keep their design bounds whatever the language.
    EXPECT_EQ(form->poiskcode->geometry(),
              QRect(form->Scaled(144), form->Scaled(16), form->Scaled(89), form->Scaled(25)));
    EXPECT_EQ(form->OpenPDF->geometry(),
              QRect(form->Scaled(320), form->Scaled(72), form->Scaled(161), form->Scaled(29)));
    EXPECT_EQ(CutCaptions(form.get()), std::vector<std::string>()) << "main window";

    form->ShowMatches();
    MatchesWindow* matches = form->Matches();
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(Shown(matches), std::vector<std::string>()) << "matches window";
    EXPECT_EQ(Shown(PhotoWindowOf(matches)), std::vector<std::string>()) << "photo window";

    CodeForm code(matches, {"Mine"}, {QStringLiteral("SOT-23")}, {QStringLiteral("NPN")});
    EXPECT_EQ(Shown(&code), std::vector<std::string>()) << "add-code form";

    ImportDialog import(matches, CsvTable::Parse(dir.Read("table.csv")),
                        QString::fromStdString(dir.path() + "table.csv"));
    EXPECT_EQ(Shown(&import), std::vector<std::string>()) << "import dialog";
}

// The main window's controls stand where they do in Russian: the same bounds for every
// control, the same place for every label (a label takes the width of its text).
TEST_F(AppTest, TheMainWindowKeepsItsGeometryInEnglish) {
    auto geometry = [this](std::optional<Language> language) {
        const LanguageScope speaking(language);
        Start();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->resize(692, 665);
        std::map<QString, QRect> out;
        for (QWidget* w : form->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty()) continue;
            QRect r = w->geometry();
            if (qobject_cast<QLabel*>(w)) r = QRect(r.topLeft(), QSize());
            out[w->objectName()] = r;
        }
        out[QStringLiteral("(window)")] = form->geometry();
        form.reset();
        return out;
    };
    const std::map<QString, QRect> russian = geometry(std::nullopt);
    const std::map<QString, QRect> english = geometry(Language::English);
    ASSERT_TRUE(russian.count(QStringLiteral("poiskcode")) &&
                russian.count(QStringLiteral("Label9")));
    for (const auto& [name, rect] : russian) {
        ASSERT_TRUE(english.count(name)) << name.toStdString();
        EXPECT_EQ(english.at(name), rect) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, CaptionsTest,
                         ::testing::Values(Language::Russian, Language::English),
                         [](const ::testing::TestParamInfo<Language>& param) {
                             return param.param == Language::Russian ? "Russian" : "English";
                         });

}  // namespace
}  // namespace kx::test
