# Video clips read through a data provider and the audio feed of playing
# videos (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to
# Runtime/files).
list(APPEND FILES_SOURCES
    video/VideoDataFileProvider.cpp
    video/VideoAudioFeed.cpp
)
list(APPEND FILES_TEST_SOURCES
    video/Tests/VideoTests.cpp
)
