#pragma once
// @short The sending servers' addresses in a message's Received headers, and whether one of them is public.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The header's lines as whole headers: the continuation lines of a folded header
// (beginning with a blank or a tab) are appended to the line they continue.
QStringList cabecerasEnteras(const QStringList& lineas);

// Every "(" or "[" group that begins with a digit in the Received headers of lineas
// (read whole), in order, each up to its closer or the end of its header; a group nested
// in another is found again by itself. grupo answers false to stop the walk. Linear in the
// header: a view of each group is passed, never a copy.
void recorrerGruposIP(const QStringList& lineas, const std::function<bool(QStringView)>& grupo);

// An address that can identify an outside sender: none of loopback, private, shared (CGNAT),
// link-local, documentation, benchmarking, multicast, unspecified or otherwise reserved,
// in IPv4 or IPv6. The one place that says what is public.
bool direccionPublica(const QHostAddress& direccion);

// The address a group begins with, written in full ("192.0.2.7", "2001:db8::1"); a null
// address when it begins with none (a version "8.13.8/8.13.8", a short "10.1").
QHostAddress direccionDelGrupo(QStringView grupo);

// Whether the IP value ip (the joined groups) holds a public address: some group of the
// Received headers in lineas begins with a public address, and that address is in ip.
// A value whose header lines are not at hand holds none that can be told.
bool ipConDireccionPublica(const QString& ip, const QStringList& lineas);

// A stored header text (each line followed by CR LF) as its lines again.
QStringList lineasDeDetalle(const QString& detalle);
