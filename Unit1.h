#pragma once
// The main window: its controls, and the routing of every button, key, timer tick and window
// event to one operation. The chat operations live in chat/ and run on the window's fields as
// plain state; the window copies the typed fields in before each one and shows what changed
// afterwards. Their file work runs on the window's file worker (ui/filework/FileWorker.h), so the window
// answers while a share hangs; Unit1Runner.cpp runs them and closes the window. The controls that only change the view (translucency, font size,
// minimise, close) are handled here.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "chat/Chat.h"
#include "chat/HistoryChange.h"
#include "chat/MainFields.h"
#include "chat/Operation.h"
#include "platform/Failure.h"
#include "settings/Settings.h"
#include "ui/desktop/Desktop.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
namespace ui {
class FieldsView;
class FileWorker;
class HistoryView;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The program's window: settings beside the executable, stamps in the user's regional format.
    explicit TForm1(QWidget* parent = nullptr);
    // A window with settings in a folder of the caller's, a clock of its own and, when given, a
    // desktop of its own (the real one otherwise).
    TForm1(settings::Settings settings, chat::Chat::StampSource stamps,
           std::unique_ptr<ui::Desktop> desktop = nullptr, QWidget* parent = nullptr);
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
    ui::HistoryView* History = nullptr;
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

    // Where the file operations run (the tests wait for them there).
    const ui::FileWorker& FileWork() const { return *worker_; }
    // True while the window is translucent and stays on top of ordinary windows.
    bool Translucent() const { return translucent_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Where an operation comes from. A refresh tick reports no failure while an error box is
    // open, and asks for attention when its read brought new lines. The close's end of session
    // closes the window when it has ended.
    enum class Origin { User, Tick, Close };
    // What the operations work on; the file worker shares it.
    struct State;

    void CreateControls();  // the window definition, Unit1Definition.cpp
    void Connect();
    bool FilterKey(QObject* watched, QKeyEvent* event);
    void FilterClick(QObject* watched, QMouseEvent* event);
    void Run(chat::Operation (chat::Chat::*steps)(), Origin origin = Origin::User);
    void OpenAbout();
    void RunHere(const std::function<void()>& operation);
    void Report(const std::optional<std::string>& failure, Origin origin);
    void EndClose(const std::optional<std::string>& failure);
    void GiveUpEndOfSession();
    std::optional<platform::Failure> SaveSettingsHere(const chat::MainFields& typed);
    void ToggleTranslucency();
    void KeepOnTop(bool onTop);
    void BelowWhile(const std::function<void()>& show);
    void SetNativeStaysOnTop(bool onTop);
    void StepHistoryFont(int step);
    void Minimise();
    void PopUp(const QPoint& globalPos);

    std::shared_ptr<State> state_;
    settings::Settings& settings_;
    chat::MainFields& fields_;
    chat::Chat& chat_;
    // The same settings file, for saving on this thread while the worker may still hold the other.
    settings::Settings settingsHere_;
    std::unique_ptr<ui::FieldsView> view_;
    std::unique_ptr<ui::FileWorker> worker_;
    std::unique_ptr<ui::Desktop> desktop_;
    bool translucent_ = false;
    bool errorBoxOpen_ = false;
    bool closing_ = false;         // the window was asked to close: end of session is on its way
    bool giveUpDue_ = false;       // end of session's time ran out while a box was open
    int windowsAbove_ = 0;         // the About window and error boxes open now
    bool steppedDown_ = false;     // the window left the top band while they are open
    bool sessionClosed_ = false;   // end of session has ended: a further close only closes
    bool sessionEnding_ = false;   // the system ends the user's log-on: close without a marker
    QObject* clickStartedIn_ = nullptr;
};

extern TForm1* Form1;
