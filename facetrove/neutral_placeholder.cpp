// Platform-neutral code of the avatar plug-in starts here.
namespace facetrove {}
