#pragma once
// The main window: its controls, and the routing of every button, key, timer tick and window
// event to one operation. The chat operations live in chat/ and run on the window's fields as
// plain state; the window copies the typed fields in before each one and shows what changed
// afterwards. The controls that only change the view (translucency, font size, minimise, close)
// are handled here.
#include <QWidget>
#include <functional>
#include <memory>

#include "chat/Chat.h"
#include "chat/HistoryChange.h"
#include "chat/MainFields.h"
#include "settings/Settings.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolButton;
namespace ui {
class FieldsView;
}

// True while the main window is translucent and stays on top of ordinary windows.
extern bool TranslucentMode;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The program's window: settings beside the executable, stamps in the user's regional format.
    explicit TForm1(QWidget* parent = nullptr);
    // A window with settings in a folder of the caller's and a clock of its own.
    TForm1(settings::Settings settings, chat::Chat::StampSource stamps, QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, in the order of the window definition, which is also their stacking order.
    QLabel* Image1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QLabel* Image2 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QLabel* Label4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton9 = nullptr;
    QPlainTextEdit* History = nullptr;
    QLineEdit* Edit = nullptr;
    QLineEdit* Path = nullptr;
    QLineEdit* Name = nullptr;
    QLineEdit* Edit1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* HelpAbout1 = nullptr;

    // The handlers, one for each event the window routes.
    void FormCreate();
    void FormClose();
    void FormKeyUp(int key);
    void Image1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void EditKeyDown(int key);
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton6Click();
    void HistoryClick();
    void SpeedButton7Click();
    void SpeedButton8Click();
    void SpeedButton9Click();
    void HelpAbout1Click();
    void Timer1Timer();

protected:
    // Shows the About window modally.
    virtual void OpenAbout();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Where an operation comes from. A refresh tick reports no failure while an error box is
    // open, and asks for attention when its read brought new lines.
    enum class Origin { User, Tick };

    void CreateControls();  // the window definition, Unit1Definition.cpp
    void Connect();
    bool FilterKey(QObject* watched, QKeyEvent* event);
    void FilterClick(QObject* watched, QMouseEvent* event);
    void Run(const std::function<void()>& operation, Origin origin = Origin::User);
    void ToggleTranslucency();
    void KeepOnTop(bool onTop);
    void BelowWhile(const std::function<void()>& show);
    void StepHistoryFont(int step);
    void Minimise();
    void PopUp(const QPoint& globalPos);

    settings::Settings settings_;
    chat::MainFields fields_;
    chat::Chat chat_;
    std::unique_ptr<ui::FieldsView> view_;
    bool errorBoxOpen_ = false;
    bool sessionClosed_ = false;   // end of session has run: a further close only closes
    bool sessionEnding_ = false;   // the system ends the user's log-on: close without a marker
    QObject* clickStartedIn_ = nullptr;
};

extern TForm1* Form1;
