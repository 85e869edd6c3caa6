# Web requests: download and upload handlers, header maps and the shared part
# of WWW (append to FILES_SOURCES / FILES_TEST_SOURCES, paths relative to
# Runtime/files). The platform request on libcurl is in Platform/kit/web.
list(APPEND FILES_SOURCES
    web/HeaderMap.cpp
    web/DownloadHandler.cpp
    web/UploadHandler.cpp
    web/WWW.cpp
    web/WWWCached.cpp
)
list(APPEND FILES_TEST_SOURCES
    web/Tests/WebHandlerTests.cpp
    web/Tests/WWWTests.cpp
)
