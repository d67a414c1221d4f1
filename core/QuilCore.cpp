// QuilCore: the core framework and the server-call, job and update model.
