-- wrk script: signed-in users listing, creating, completing tasks and reading the completed page, mixed.
-- Arguments after "--": the accounts file (a Lua file setting `users`, each {token=..., open={ids}}) and the
-- milliseconds each connection waits before its next request (0: as fast as answers come).
local users, pause = {}, 0
local counter = 0

function init(args)
  dofile(args[1])
  users = accounts
  pause = tonumber(args[2]) or 0
  math.randomseed(os.time() + math.floor(os.clock() * 1e6) + tonumber(tostring({}):match("0x(%x+)"), 16) % 100000)
end

function delay()
  return pause
end

function request()
  counter = counter + 1
  local user = users[math.random(#users)]
  local headers = { ["Authorization"] = "Bearer " .. user.token }
  local roll = math.random(100)
  if roll <= 40 then
    return wrk.format("GET", "/v1/tasks", headers)
  end
  headers["Content-Type"] = "application/json"
  if roll <= 60 then
    return wrk.format("POST", "/v1/tasks", headers, '{"title":"load ' .. counter .. '"}')
  elseif roll <= 80 then
    user.next = (user.next or math.random(#user.open)) % #user.open + 1
    return wrk.format("POST", "/v1/tasks/" .. user.open[user.next] .. "/complete", headers)
  end
  headers["Content-Type"] = nil
  return wrk.format("GET", "/v1/tasks/completed?limit=20&dateField=completed&datePreset=all&tzOffsetMinutes=480",
    headers)
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d duration_us=%d p50_us=%d p99_us=%d max_us=%d " ..
    "connect=%d read=%d write=%d status=%d timeout=%d\n",
    summary.requests, summary.duration, latency:percentile(50), latency:percentile(99), latency.max,
    e.connect, e.read, e.write, e.status, e.timeout))
end
