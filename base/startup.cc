/*
 * Creates every sentinel error and both standard streams once, behind a single once-flag, so their
 * first construction happens here at start-up.
 */
#include "base/startup.h"

#include "base/bytebuffer.h"
#include "base/context.h"
#include "base/io.h"
#include "base/strconv.h"

namespace base {

void Init() {
  BASE_STARTUP_ONCE({
    ErrEOF();
    ErrUnexpectedEOF();
    ErrShortBuffer();
    ErrNoProgress();
    ErrShortWrite();
    ErrClosedPipe();
    ErrCanceled();
    ErrDeadlineExceeded();
    ErrSyntax();
    ErrRange();
    ErrOutOfMemory();
    Stdout();
    Stderr();
  });
}

}  // namespace base
