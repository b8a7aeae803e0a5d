/*
 * Declares Qt Test classes whose private slots are found through the meta-object and called in
 * declaration order. A slot with the _data ending fills the rows for its namesake, which then runs
 * once per row. None of the classes has fields or an init or cleanup slot, so each test has to
 * arrange what it needs itself.
 */
#pragma once
// The main window's test classes; MainWindowTestMain.cpp runs one of them or all.
#include <QObject>

// The slots match those of the class in WindowHelpersTest.cpp, which does not include this header:
// one translation unit cannot hold both definitions.
class WindowHelpersTest : public QObject {
    Q_OBJECT
private slots:
    void TitleFromFileName_data();
    void TitleFromFileName();
    void ErrorBoxText_data();
    void ErrorBoxText();
    void FontSizes_data();
    void FontSizes();
    void WindowsFonts_data();
    void WindowsFonts();
    void ScreenTextRoundTrip();
    void NearestPlaceWithin_data();
    void NearestPlaceWithin();
    void ScaleAskedFor_data();
    void ScaleAskedFor();
    void PreferredPlatform_data();
    void PreferredPlatform();
};

class MainWindowLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void Window();
    // Qt Test pairs the two by name alone, so renaming Controls means renaming this slot with it.
    void Controls_data();
    void Controls();
    void Looks();
    void StackingOrder();
    void FocusOrder();
    void StateAfterStart();
    void FirstRunMessage();
    void StartUpFailure();
    void RealErrorBox();
    void RealFirstRunMessage();
};

class MainWindowRoutingTest : public QObject {
    Q_OBJECT
private slots:
    void SendButton();
    void EnterSends_data();
    void EnterSends();
    void FailedSendKeepsTyping();
    void TextsBeyondWindows1251OnScreen();
    void StartSessionAfterClear();
    void HistoryFollowsTheFile();
    void TimerKeepsItsRhythm();
    void OneRefreshBoxAtATime();
    void TicksRefreshWhileAboutIsOpen();
    void CloseRunsEndOfSessionOnce_data();
    void CloseRunsEndOfSessionOnce();
    void FailedEndOfSessionStillCloses();
    void LogOffSkipsEndOfSession();
};

class MainWindowViewTest : public QObject {
    Q_OBJECT
private slots:
    void RightClickOpensMenu_data();
    void RightClickOpensMenu();
    void KeyboardOpensMenu();
    void OpenAbout_data();
    void OpenAbout();
    void FontButtons_data();
    void FontButtons();
    void Translucency();
    void OtherWindowsShowAboveTheTopBand();
    void AboutAndErrorBoxTogether_data();
    void AboutAndErrorBoxTogether();
    void HistoryClickToggles();
    void Minimise_data();
    void Minimise();
};

class MainWindowTextFitTest : public QObject {
    Q_OBJECT
private slots:
    void TextsFitTheirBoxes_data();
    void TextsFitTheirBoxes();
};
