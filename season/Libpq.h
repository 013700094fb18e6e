// libpq, loaded with dlopen the first time a PostgreSQL season is used: a run without one loads
// no more than the C and maths libraries (linked, libpq would bring some twenty more, whose
// loading would cost every run's start). Its functions are reached through one table; the
// types come from libpq-fe.h.
#pragma once

#include <libpq-fe.h>

#include <string>

#define VEXTROM_LIBPQ_FUNCTIONS(F)                                                               \
  F(PQbackendPID)                                                                                \
  F(PQclear)                                                                                     \
  F(PQcmdStatus)                                                                                 \
  F(PQcmdTuples)                                                                                 \
  F(PQconnectdbParams) F(PQconninfoFree) F(PQconninfoParse) F(PQdb) F(PQerrorMessage)            \
      F(PQescapeIdentifier) F(PQexec) F(PQexecParams) F(PQexecPrepared) F(PQfinish) F(PQfreemem) \
          F(PQgetisnull) F(PQgetlength) F(PQgetResult) F(PQgetvalue) F(PQhost) F(PQnfields)      \
              F(PQntuples) F(PQport) F(PQprepare) F(PQputCopyData) F(PQputCopyEnd)               \
                  F(PQresultErrorField) F(PQresultErrorMessage) F(PQresultStatus)                \
                      F(PQsetClientEncoding) F(PQsetNoticeReceiver) F(PQstatus)                  \
                          F(PQtransactionStatus) F(PQunescapeBytea) F(PQuser)

// The functions of libpq this program calls, each under its own name.
struct Libpq {
#define VEXTROM_LIBPQ_MEMBER(name) decltype(&::name) name = nullptr;
  VEXTROM_LIBPQ_FUNCTIONS(VEXTROM_LIBPQ_MEMBER)
#undef VEXTROM_LIBPQ_MEMBER
};

// What stops libpq from being loaded: "needs libpq (Debian package libpq5) ...".
struct LibpqMissing {
  std::string problem;
};

// The table, libpq loaded on the first call; throws LibpqMissing when it cannot be (and again
// on every later call).
const Libpq& libpq();
