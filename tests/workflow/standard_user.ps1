# The desktop tests as a standard user on a GitHub Windows runner, whose
# own session is an administrator's with UAC off (.github/workflows/windows.yml).
#
#   standard_user.ps1 signin WORKSPACE MSYS2ROOT
#       makes the local user "qvtester" (a member of Users and Remote
#       Desktop Users only, a random password seen by no log), gives it
#       the workspace to write and MSYS2 to run, and signs it in to a
#       session of its own through a loopback Remote Desktop connection
#       (mstsc to 127.0.0.2, 1920 x 1080), so that it has a desktop,
#       an Explorer and a tray of its own, as a user at a machine has;
#       returns when its Explorer runs
#   standard_user.ps1 run WORKSPACE MSYS2ROOT NAME COMMAND
#       runs the bash COMMAND (MSYS2 MINGW64, in WORKSPACE) as that user,
#       in that session, through a scheduled task with an interactive
#       logon and the limited run level; prints its output and exits
#       with its exit code
#   standard_user.ps1 inside WORKSPACE MSYS2ROOT NAME COMMAND
#       what the task runs, as the user
param(
    [Parameter(Mandatory)][ValidateSet('signin', 'run', 'inside')][string]$Mode,
    [Parameter(Mandatory)][string]$Workspace,
    [Parameter(Mandatory)][string]$Msys2Root,
    [string]$Name = '',
    [string]$Command = ''
)
$ErrorActionPreference = 'Stop'
# A trailing backslash would end a quoted argument of the task early.
$Workspace = $Workspace.TrimEnd('\')
$Msys2Root = $Msys2Root.TrimEnd('\')
$User = 'qvtester'
$State = Join-Path $Workspace 'build\standard-user'

function Wait-For([scriptblock]$Condition, [int]$Seconds, [string]$What) {
    $deadline = (Get-Date).AddSeconds($Seconds)
    while (-not (& $Condition)) {
        if ((Get-Date) -gt $deadline) { throw "standard_user.ps1: $What did not happen within $Seconds s" }
        Start-Sleep -Seconds 2
    }
}

# A native command's failure stops the script, as a cmdlet's does.
function Invoke-Checked([string]$What, [scriptblock]$Run) {
    & $Run | Out-Null
    if ($LASTEXITCODE) { throw "standard_user.ps1: $What failed with exit code $LASTEXITCODE" }
}

function Get-UserExplorer {
    Get-Process -Name explorer -IncludeUserName -ErrorAction SilentlyContinue |
        Where-Object { $_.UserName -like "*\$User" }
}

switch ($Mode) {
'signin' {
    $bytes = [byte[]]::new(24)
    [System.Security.Cryptography.RandomNumberGenerator]::Fill($bytes)
    $password = 'Qv1-' + [Convert]::ToBase64String($bytes)
    Write-Output "::add-mask::$password"
    New-LocalUser -Name $User -Password (ConvertTo-SecureString $password -AsPlainText -Force) `
        -PasswordNeverExpires -AccountNeverExpires -Description 'Quorvane tests as a standard user' | Out-Null
    Add-LocalGroupMember -Group 'Users' -Member $User -ErrorAction SilentlyContinue
    Add-LocalGroupMember -Group 'Remote Desktop Users' -Member $User
    $groups = (Get-LocalGroup | Where-Object { Get-LocalGroupMember $_ -ErrorAction SilentlyContinue |
        Where-Object Name -like "*\$User" }).Name
    "qvtester's groups: $($groups -join ', ')"
    if ($groups -contains 'Administrators') { throw "qvtester is an administrator" }

    # Its files: the workspace (the build, the tests' folders) to write,
    # MSYS2 to run, and MSYS2's home and tmp for its login shell.
    New-Item -ItemType Directory -Force -Path $State | Out-Null
    Invoke-Checked 'icacls of the workspace' { icacls $Workspace /grant "${User}:(OI)(CI)M" /Q }
    Invoke-Checked 'icacls of MSYS2' { icacls $Msys2Root /grant "${User}:(OI)(CI)RX" /Q }
    foreach ($d in 'home', 'tmp') {
        $folder = Join-Path $Msys2Root $d
        New-Item -ItemType Directory -Force -Path $folder | Out-Null
        Invoke-Checked "icacls of MSYS2's $d" { icacls $folder /grant "${User}:(OI)(CI)M" /Q }
    }

    # Remote Desktop to this machine itself, with the password saved for
    # the client (mstsc may use a saved password for a server that only
    # NTLM vouches for when the policy says so) and no question about the
    # server's own certificate.
    Set-ItemProperty 'HKLM:\SYSTEM\CurrentControlSet\Control\Terminal Server' -Name fDenyTSConnections -Value 0
    Start-Service TermService
    $delegation = 'HKLM:\SOFTWARE\Policies\Microsoft\Windows\CredentialsDelegation'
    New-Item -Path "$delegation\AllowSavedCredentialsWhenNTLMOnly" -Force | Out-Null
    Set-ItemProperty $delegation -Name AllowSavedCredentialsWhenNTLMOnly -Value 1 -Type DWord
    Set-ItemProperty $delegation -Name ConcatenateDefaults_AllowSavedNTLMOnly -Value 1 -Type DWord
    Set-ItemProperty "$delegation\AllowSavedCredentialsWhenNTLMOnly" -Name 1 -Value 'TERMSRV/*'
    New-Item -Path 'HKCU:\Software\Microsoft\Terminal Server Client' -Force | Out-Null
    Set-ItemProperty 'HKCU:\Software\Microsoft\Terminal Server Client' -Name AuthenticationLevelOverride -Value 0 -Type DWord
    Invoke-Checked 'cmdkey' { cmdkey /generic:TERMSRV/127.0.0.2 /user:$User /pass:$password }
    Start-Process mstsc.exe -ArgumentList '/v:127.0.0.2', '/w:1920', '/h:1080'

    Wait-For { Get-UserExplorer } 300 "qvtester's sign-in (its Explorer)"
    $session = (Get-UserExplorer | Select-Object -First 1).SessionId
    "qvtester is signed in, session $session; this job's session is $((Get-Process -Id $PID).SessionId)"
    query session 2>$null
}
'run' {
    $out = Join-Path $State "$Name.log"
    $rcFile = Join-Path $State "$Name.rc"
    Remove-Item $out, $rcFile -Force -ErrorAction SilentlyContinue
    $script = $PSCommandPath
    $argument = "-NoProfile -ExecutionPolicy Bypass -File `"$script`" inside `"$Workspace`" `"$Msys2Root`" `"$Name`" `"$Command`""
    $task = "Quorvane tests $Name"
    $action = New-ScheduledTaskAction -Execute (Get-Command pwsh).Source -Argument $argument -WorkingDirectory $Workspace
    $principal = New-ScheduledTaskPrincipal -UserId $User -LogonType Interactive -RunLevel Limited
    $settings = New-ScheduledTaskSettingsSet -ExecutionTimeLimit (New-TimeSpan -Minutes 50) -AllowStartIfOnBatteries
    Register-ScheduledTask -TaskName $task -Action $action -Principal $principal -Settings $settings -Force | Out-Null
    Start-ScheduledTask -TaskName $task
    try {
        # A task of a user who is not signed in never starts: say so soon.
        Wait-For { Test-Path $out } 120 "the start of the task '$task' in qvtester's session"
        Wait-For { Test-Path $rcFile } 3000 "the end of the task '$task'"
    } finally {
        if (Test-Path $out) { Get-Content $out }
        Unregister-ScheduledTask -TaskName $task -Confirm:$false
    }
    $rc = [int](Get-Content $rcFile)
    "the tests as qvtester: exit code $rc"
    exit $rc
}
'inside' {
    $out = Join-Path $State "$Name.log"
    $rcFile = Join-Path $State "$Name.rc"
    $rc = 1
    try {
        $me = [Security.Principal.WindowsIdentity]::GetCurrent()
        $admin = ([Security.Principal.WindowsPrincipal]$me).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)
        "as $($me.Name), session $((Get-Process -Id $PID).SessionId), administrator: $admin" | Out-File $out -Encoding utf8
        if ($admin) { throw "the task runs with an administrator's token" }
        # Every tray icon on the taskbar itself, for this user's shell too.
        Set-ItemProperty -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer' -Name EnableAutoTray -Value 0 -Type DWord
        $session = (Get-Process -Id $PID).SessionId
        Get-Process -Name explorer -ErrorAction SilentlyContinue | Where-Object SessionId -eq $session |
            Stop-Process -Force
        Start-Sleep -Seconds 5
        if (-not (Get-Process -Name explorer -ErrorAction SilentlyContinue | Where-Object SessionId -eq $session)) {
            Start-Process explorer.exe
            Start-Sleep -Seconds 5
        }
        $env:MSYSTEM = 'MINGW64'
        $env:CHERE_INVOKING = '1'
        $env:HOME = Join-Path $State 'home'
        New-Item -ItemType Directory -Force -Path $env:HOME | Out-Null
        Set-Location $Workspace
        & (Join-Path $Msys2Root 'usr\bin\bash.exe') -lc $Command *>> $out
        $rc = $LASTEXITCODE
    } catch {
        "standard_user.ps1 inside: $_" | Out-File $out -Append -Encoding utf8
    } finally {
        Set-Content -Path $rcFile -Value $rc
    }
}
}
