#pragma once
// @short The unique keys of what the workstations learn: one criterion, trusted subject, catch record and learnt message each.

// Makes sure the database keeps its unique keys, once per connection: the rows that
// repeat a key are first folded into the oldest (lowest number), which takes what the
// others held that must be kept, and then the key is added. On a server one workstation
// does it at a time. Never inside a transaction (a server would commit it): then it is
// left for the next call. False while a key is missing; failures are logged.
bool asegurarClavesUnicas();

// The same work whenever it is called, for an upgrade made on purpose.
bool crearClavesUnicas();
