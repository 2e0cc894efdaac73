// AppBase: the application object the core runs. The core creates it during
// start-up, calls Init and Start, Update every frame and OnKey for keys nobody
// else took, and at shutdown Shutdown and SaveConfig.
#pragma once

#include "core/EngineContext.h"

#include <string>

class AppBase {
public:
    virtual ~AppBase() = default;

    // Keeps a copy of the core's objects with the application entry pointing
    // at this object.
    virtual void SetContext(const EngineContext& context)
    {
        m_context = context;
        m_context.app = this;
    }
    virtual EngineContext GetContext() const
    {
        EngineContext copy = m_context;
        copy.app = const_cast<AppBase*>(this);
        return copy;
    }
    virtual bool Init() = 0;
    virtual bool Start() { return true; }
    virtual void Shutdown() { }
    virtual bool LoadConfig() { return true; }
    virtual bool SaveConfig() { return true; }
    virtual bool OpenProject(const std::string& path, std::string* error) = 0;
    virtual bool Autosave(std::string* error)
    {
        if (error)
            error->clear();
        return true;
    }
    virtual bool SaveProjectAs(const std::string& path, std::string* error) = 0;
    virtual void OnFrameBegin() { }
    virtual void OnFrameEnd() { }
    // Seconds since start-up, not a frame delta.
    virtual void Update(double uptimeSeconds) = 0;
    // True when the key was taken.
    virtual bool OnKey(int key, bool shift, bool ctrl, bool alt, bool repeat) = 0;
    virtual void OnFocusGained() { }
    virtual void OnFocusLost() { }
    virtual bool HasUnsavedChanges() const { return false; }
    virtual bool IsBusy() const { return false; }
    virtual const std::string& StatusText() const { return m_statusText; }

protected:
    EngineContext m_context;
    std::string m_statusText;
};
