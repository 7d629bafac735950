// The main window: every control under its own name, the layout by alignment with the
// window's own vertical scrolling, the start-up scaling, the focus order, and the handlers
// bound to the controls' events. The handlers only sequence calls into the subsystems.
#pragma once
#include "pictures/row_pictures.h"

#include <QWidget>

#include <exception>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollBar;

namespace kx {

class TDropDownList;
class TEdit;
class TGlyphButton;
class TImageView;
class TPanel;
class TStringGrid;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the controls, scales them to the measured font, and runs FormCreate, all before
    // the window is first shown.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Bands of the window.
    TPanel* Panel1 = nullptr;  // top band: search and selection controls
    TPanel* Panel5 = nullptr;  // table area
    TPanel* Panel2 = nullptr;  // picture band
    TPanel* Panel3 = nullptr;  // package frame
    TPanel* Panel4 = nullptr;  // pin-out frame
    TPanel* Panel6 = nullptr;  // caption strip under the pictures
    TPanel* Panel7 = nullptr;  // credit block

    QLabel* Label1 = nullptr;   // "SMD-CODE"
    QLabel* Label8 = nullptr;   // part type heading
    QLabel* Label11 = nullptr;  // base selector heading
    QLabel* Label9 = nullptr;   // web search heading
    QLabel* Label3 = nullptr;   // package caption
    QLabel* Label4 = nullptr;   // pin-out caption
    QLabel* Label2 = nullptr;   // credit block: heading
    QLabel* Label10 = nullptr;  // credit block: first author (opens a web address)
    QLabel* Label5 = nullptr;   // credit block: second author (opens a web address)
    QLabel* Label6 = nullptr;   // credit block: place and year

    TEdit* SMD = nullptr;
    TEdit* SMDTYPE = nullptr;
    QPushButton* poiskcode = nullptr;
    QPushButton* poisktype = nullptr;
    TDropDownList* SpisokBases = nullptr;
    TDropDownList* FindSpisok = nullptr;
    TGlyphButton* BFind = nullptr;
    TGlyphButton* OpenPDF = nullptr;
    TStringGrid* Table = nullptr;
    TImageView* Image1 = nullptr;
    TImageView* Image2 = nullptr;

    // The window's vertical scroll bar, shown while the client area is lower than the two
    // fixed bands need.
    QScrollBar* VertScrollBar = nullptr;

    // Handlers, bound to the events of the controls above.
    void FormCreate();
    void LoadClick();
    void poiskcodeClick();
    void poisktypeClick();
    void SMDKeyPress(char& key);
    void SMDTYPEKeyPress(char& key);
    void SpisokBasesChange();
    void BFindClick();
    void OpenPDFClick();
    void TableClick();
    void Label10Click();
    void Label5Click();

    // The text height of "0" in the window font, measured at creation; every design bound
    // is multiplied by it / 13.
    int FontTextHeight() const { return textHeight_; }
    int Scaled(int designPixels) const;
    // Height the top and picture bands need together; below it the window scrolls.
    int ContentHeight() const;

    // The name=value lines of section Search, index for index with FindSpisok's items.
    const std::vector<std::string>& SearchLines() const { return searchLines_; }

    // Web addresses behind the two credit labels.
    static const char* const kFirstAuthorUrl;
    static const char* const kSecondAuthorUrl;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void PlaceControls();
    void BindEvents();
    void SetTabOrder();
    std::vector<QWidget*> TabCycle() const;
    void FixOuterSize();
    // Sets the current row from code; an error of the row-selected handler it raises is
    // passed on to the caller, whose remaining steps then do not run.
    void SelectRow(int row);
    void LayoutBands();
    void LayoutPictureBand();
    void FillSearchSites();
    void FillBases();
    void Search(TEdit* edit, int column);
    QLabel* NewLabel(QWidget* parent, const QString& text, const QFont& font, bool black);

    int textHeight_ = 13;
    bool outerSizeFixed_ = false;
    std::vector<std::string> searchLines_;
    std::vector<std::string> baseLines_;
    std::exception_ptr* rowSetFailure_ = nullptr;
    FailedPictures failedPictures_;  // reported once in this run, tried again once changed
    bool unsavedReported_ = false;   // a failed save of the base choice was reported
};

}  // namespace kx
