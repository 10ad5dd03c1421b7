#include "SkellanPullSteps.h"

#include "SkellanPushSteps.h"

namespace brantel::hosting {


SkellanPullSession::SkellanPullSession(QString local, QString api, QString repo, QString branchName)
    : localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)), branch(std::move(branchName))
{
}

QString SkellanPullSession::initiate()
{
    logTransferStepNotAvailable("SkellanPullSession::initiate");
    return QString();
}

SkellanObjectPuller::SkellanObjectPuller(QString local, QString api, QString repo, QString key, QString branchName,
                                         QString session)
    : localPath(std::move(local)), apiAddress(std::move(api)), repoPath(std::move(repo)), apiKey(std::move(key)),
      branch(std::move(branchName)), sessionId(std::move(session))
{
}

bool SkellanObjectPuller::pullObjects(const Progress&)
{
    logTransferStepNotAvailable("SkellanObjectPuller::pullObjects");
    return false;
}

SkellanPullFinish::SkellanPullFinish(QString local, QString branchName)
    : localPath(std::move(local)), branch(std::move(branchName))
{
}

QString SkellanPullFinish::remoteCommitId() const
{
    logTransferStepNotAvailable("SkellanPullFinish::remoteCommitId");
    return QString();
}

bool SkellanPullFinish::updateRefs()
{
    logTransferStepNotAvailable("SkellanPullFinish::updateRefs");
    return false;
}

bool SkellanPullFinish::release()
{
    logTransferStepNotAvailable("SkellanPullFinish::release");
    return false;
}

} // namespace brantel::hosting
