#pragma once
// @short A port on 127.0.0.1 where nobody listens, kept so for as long as the object lives.

#include <QtGlobal>

// A socket bound to the port and never listening: a connection to it is refused at once,
// and no other program can take the port meanwhile (as it could once a server picked
// with port 0 was closed again).
class PuertoCerrado {
public:
    PuertoCerrado();
    ~PuertoCerrado();
    PuertoCerrado(const PuertoCerrado&) = delete;
    PuertoCerrado& operator=(const PuertoCerrado&) = delete;

    quint16 puerto() const { return puerto_; }

private:
    int descriptor_ = -1;
    quint16 puerto_ = 0;
};
