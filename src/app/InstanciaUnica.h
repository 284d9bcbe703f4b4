#pragma once
// @short One window per settings file: a second start raises the first window and ends.

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

class InstanciaUnica : public QObject {
public:
    // Takes the window's lock for the settings file the program reads (kernel-held, released
    // when this process ends however it ends).
    InstanciaUnica();
    ~InstanciaUnica() override;
    // True when a window on these settings already runs; avisada() says whether it was asked
    // to show itself (it may not be listening, say while it starts).
    bool otraEnMarcha() const { return otra_; }
    bool avisada() const { return avisada_; }
    // From now on, a second start calls alPedirla on this process's main thread.
    void escuchar(std::function<void()> alPedirla);

private:
    int descriptor_ = -1;
    bool otra_ = false;
    bool avisada_ = false;
    QString nombre_;
    QLocalServer* servidor_ = nullptr;
};
