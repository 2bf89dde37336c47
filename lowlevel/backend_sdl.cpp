#include "lowlevel/platform.h"
namespace platform {
int64_t NowNs() { return 0; }
void WaitUntilNs(int64_t) {}
void Idle() {}
void VideoModeChanged() {}
bool OpenAudio(int, int, bool, AudioCallback) { return false; }
void CloseAudio() {}
void LockAudio() {}
void UnlockAudio() {}
}
