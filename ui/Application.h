#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

class HelpViewer;

// The application object: its title names every message window, it knows the
// help file, and it is the one place where errors that leave a handler are
// shown to the user.
class Application : public QApplication {
    Q_OBJECT

  public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* Instance();

    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

    QString HelpFile() const { return helpFile_; }
    void SetHelpFile(const QString& name) { helpFile_ = name; }
    // Shows the topic of the help file; the answer is of no interest.
    void HelpContext(int context);
    HelpViewer* Viewer() const;
    // The window that boxes are centred for and the help window stands beside.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }

    // The error display: a modal box with the error icon and the message.
    void ShowException(const std::exception& error);
    // Runs a handler; whatever it throws goes to the error display. A handler
    // that runs inside another one lets its error travel to the outer one, so
    // an error ends every handler it passes through and is shown once.
    static void Handle(const std::function<void()>& handler);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void LoadGermanTranslations();

    int handlerDepth_ = 0;
    QString title_;
    QString helpFile_;
    QPointer<HelpViewer> viewer_;
    QPointer<QWidget> mainWindow_;
};
