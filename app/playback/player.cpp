#include "playback/player.h"

namespace tavlo::midi {

Player::~Player()
{
    stopped = nullptr;
    stop();
}

bool Player::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    wake.notify_all();
    const bool wasSounding = sounding.exchange(false);
    if (stopped)
        stopped();
    return wasSounding;
}

}  // namespace tavlo::midi
