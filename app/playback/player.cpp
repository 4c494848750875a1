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
        running = false;
    }
    wakeAll();
    const bool wasSounding = sounding.exchange(false);
    if (stopped)
        stopped();
    return wasSounding;
}

void Player::wakeAll()
{
    ++wakeups;
    wake.notify_all();
}

}  // namespace tavlo::midi
