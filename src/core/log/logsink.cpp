/*
 * Gives the program its single LogSink, created on first use.
 */
#include "core/log/logsink.h"

namespace wlq {

LogSink& LogSink::instance()
{
    static LogSink sink;
    return sink;
}

} // namespace wlq
