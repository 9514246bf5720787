#pragma once
// What the Windows window's side gives the rest of the Windows side: its
// messages, one of which the quit requests answer.

// The end of the session reaches a windowed program as a message to its
// window: from now on `answer` answers it, on the library's window thread,
// and the system may end the process once it returns.
using EndOfSession = void (*)();
void answer_end_of_session(EndOfSession answer);
