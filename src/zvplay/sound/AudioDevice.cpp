#include "zvplay/sound/AudioDevice.h"

#include "infra/Immortal.h"
#include "infra/Print.h"

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace Zarvo::Play {

namespace {

/// SDL counts the users of a subsystem, but not safely across threads.
struct SdlMutex : std::mutex {};

/// SDL keeps an error text for each thread that calls it, and frees only those of the threads that it started.
void freeSdlDataWhenThreadEnds()
{
    struct Cleanup {
        ~Cleanup() { SDL_TLSCleanup(); }
    };
    thread_local const Cleanup cleanup;
}

void dropAlsaComplaint(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                       const char* /*format*/, ...)
{
}

/// ALSA, which SDL loads when it looks for a device, prints its own complaints on the application's standard error
/// unless it is given a handler. This one drops them: the kit's log says once that there is no device.
void silenceAlsa()
{
    static const bool silenced = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW);
        using SetHandler = int (*)(decltype(&dropAlsaComplaint));
        const auto setHandler = alsa ? reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")) : nullptr;
        return setHandler && setHandler(&dropAlsaComplaint) == 0;
    }();
    (void)silenced;
}

} // namespace

std::unique_ptr<AudioDevice> AudioDevice::open(Direction direction, const SDL_AudioSpec& format)
{
    freeSdlDataWhenThreadEnds();
    const std::lock_guard lock(Infra::immortal<SdlMutex>());
    // SIGINT and SIGTERM belong to the application.
    SDL_SetHintWithPriority(SDL_HINT_NO_SIGNAL_HANDLERS, "1", SDL_HINT_DEFAULT);
    silenceAlsa();
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    const auto id = started ? SDL_OpenAudioDevice(nullptr, direction == Direction::Capture, &format, nullptr, 0) : 0;
    if (id == 0) {
        static std::atomic<bool> told = false;
        if (!told.exchange(true))
            INFRA_STATIC_WARN("no sound device: %s\n", SDL_GetError());
        if (started)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(id, 0);
    return std::make_unique<AudioDevice>(id);
}

AudioDevice::~AudioDevice()
{
    freeSdlDataWhenThreadEnds();
    const std::lock_guard lock(Infra::immortal<SdlMutex>());
    SDL_CloseAudioDevice(m_id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace Zarvo::Play
