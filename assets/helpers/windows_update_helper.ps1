# windows_update_helper.ps1: installs a prepared Vantorelle.exe once the
# running application has quit.
#
# Started by the application (detached, no window) with:
#   powershell.exe -NoLogo -NoProfile -NonInteractive -ExecutionPolicy Bypass
#       -File apply-{token}.ps1 -ParentPid PID -Current EXE -Staged EXE
#       -Backup EXE -Marker FILE -LogFile FILE -LockFile FILE
#       -CurrentSha256 HEX -StagedSha256 HEX
#
# Steps: wait for the application's process to end; take update.lock; make
# sure by SHA-256 that both executables are the prepared ones; move the
# installed executable to the backup path and the staged one into its place;
# start it with --vantorelle-update-success-marker and the marker path; wait
# for the marker. Without the marker: stop the new version, put the backup
# back and start it with --vantorelle-update-rollback and the log path. The
# previous version is deleted only once the marker exists. Every step is
# written to the log.

param(
    [Parameter(Mandatory = $true)][int]$ParentPid,
    [Parameter(Mandatory = $true)][string]$Current,
    [Parameter(Mandatory = $true)][string]$Staged,
    [Parameter(Mandatory = $true)][string]$Backup,
    [Parameter(Mandatory = $true)][string]$Marker,
    [Parameter(Mandatory = $true)][string]$LogFile,
    [Parameter(Mandatory = $true)][string]$LockFile,
    [Parameter(Mandatory = $true)][string]$CurrentSha256,
    [Parameter(Mandatory = $true)][string]$StagedSha256
)

$ErrorActionPreference = 'Stop'
Set-StrictMode -Version 2

function Get-WaitSeconds([string]$Name, [double]$Default) {
    $text = [Environment]::GetEnvironmentVariable($Name)
    $value = 0.0
    if ($text -and [double]::TryParse($text, [Globalization.NumberStyles]::Float,
            [Globalization.CultureInfo]::InvariantCulture, [ref]$value) -and $value -gt 0 -and $value -le 86400) {
        return $value
    }
    return $Default
}

$ParentTimeout = Get-WaitSeconds 'VANTORELLE_UPDATE_HELPER_PARENT_TIMEOUT' 300
$LockTimeout = Get-WaitSeconds 'VANTORELLE_UPDATE_HELPER_LOCK_TIMEOUT' 600
$MarkerTimeout = Get-WaitSeconds 'VANTORELLE_UPDATE_HELPER_MARKER_TIMEOUT' 120

function Write-Log([string]$Text) {
    $stamp = Get-Date -Format 'yyyy-MM-dd HH:mm:ss'
    $line = "$stamp [windows_update_helper $PID] $Text`r`n"
    try {
        [IO.File]::AppendAllText($LogFile, $line, (New-Object Text.UTF8Encoding($false)))
    } catch {
    }
}

function Get-Digest([string]$Path) {
    try {
        return (Get-FileHash -LiteralPath $Path -Algorithm SHA256).Hash.ToLowerInvariant()
    } catch {
        return ''
    }
}

# A file that was just released (the application's own executable, an
# antivirus scan) may stay locked for a moment.
function Move-File([string]$From, [string]$To) {
    for ($attempt = 1; ; $attempt++) {
        try {
            [IO.File]::Move($From, $To)
            return
        } catch {
            if ($attempt -ge 20) { throw }
            Start-Sleep -Milliseconds 500
        }
    }
}

function Test-Marker {
    return [IO.File]::Exists($Marker)
}

function Start-Version([string]$Flag, [string]$Value, [string]$What) {
    try {
        $quoted = '"' + $Value.Replace('"', '\"') + '"'
        $process = Start-Process -FilePath $Current -ArgumentList @($Flag, $quoted) -PassThru
        Write-Log "Uruchomiono $What (pid $($process.Id)): $Current $Flag $Value"
        return $process
    } catch {
        Write-Log "Nie udało się uruchomić $What ($Current): $($_.Exception.Message)"
        return $null
    }
}

function Invoke-Install {
    Write-Log "Start helpera aktualizacji: zainstalowana wersja $Current, nowa wersja $Staged; czekam na zakończenie aplikacji (pid $ParentPid)."

    # 1. The application quits right after starting the helper.
    $deadline = (Get-Date).AddSeconds($ParentTimeout)
    while (Get-Process -Id $ParentPid -ErrorAction SilentlyContinue) {
        if ((Get-Date) -ge $deadline) {
            Write-Log "Aplikacja (pid $ParentPid) nadal działa po $ParentTimeout s; aktualizacja przerwana, nic nie zostało zamienione."
            return 3
        }
        Start-Sleep -Milliseconds 200
    }
    Write-Log "Aplikacja (pid $ParentPid) zakończyła działanie."

    # 2. One helper at a time: update.lock opened without sharing.
    $lock = $null
    $deadline = (Get-Date).AddSeconds($LockTimeout)
    $announced = $false
    while ($null -eq $lock) {
        try {
            $lock = [IO.File]::Open($LockFile, [IO.FileMode]::OpenOrCreate, [IO.FileAccess]::ReadWrite, [IO.FileShare]::None)
        } catch {
            if (-not $announced) {
                Write-Log "Czekam na blokadę $LockFile (trwa inna aktualizacja)."
                $announced = $true
            }
            if ((Get-Date) -ge $deadline) {
                Write-Log "Blokada $LockFile nie zwolniła się w ciągu $LockTimeout s; aktualizacja przerwana, nic nie zostało zamienione."
                return 4
            }
            Start-Sleep -Milliseconds 200
        }
    }
    try {
        Write-Log "Blokada $LockFile założona."

        # 3. Both files must still be the prepared ones.
        if ((Get-Digest $Current) -ne $CurrentSha256.ToLowerInvariant()) {
            Write-Log "$Current nie jest przygotowanym plikiem (inna suma SHA-256); aktualizacja przerwana, nic nie zostało zamienione."
            return 5
        }
        if ((Get-Digest $Staged) -ne $StagedSha256.ToLowerInvariant()) {
            Write-Log "$Staged nie jest przygotowanym plikiem (inna suma SHA-256); aktualizacja przerwana, nic nie zostało zamienione."
            return 5
        }
        Write-Log 'Oba pliki mają przygotowane sumy SHA-256.'
        if (Test-Marker) { Remove-Item -LiteralPath $Marker -Force }

        # 4. The swap: the installed executable becomes the backup, the staged one takes its place.
        if (Test-Path -LiteralPath $Backup) { Remove-Item -LiteralPath $Backup -Force }
        try {
            Move-File $Current $Backup
        } catch {
            Write-Log "Nie udało się przenieść $Current do $Backup : $($_.Exception.Message); nic nie zostało zamienione."
            return 6
        }
        try {
            Move-File $Staged $Current
        } catch {
            Write-Log "Nie udało się przenieść $Staged do $Current : $($_.Exception.Message); przywracam poprzednią wersję."
            Move-File $Backup $Current
            return 6
        }
        Write-Log "Zamieniono $Current (poprzednia wersja w $Backup)."

        # 5. The new version confirms its start with the marker.
        $process = Start-Version '--vantorelle-update-success-marker' $Marker 'nową wersję'
        $confirmed = $false
        if ($null -ne $process) {
            Write-Log "Czekam do $MarkerTimeout s na potwierdzenie startu ($Marker)."
            $deadline = (Get-Date).AddSeconds($MarkerTimeout)
            while ($true) {
                if (Test-Marker) { $confirmed = $true; break }
                if ($process.HasExited) {
                    $confirmed = Test-Marker
                    if (-not $confirmed) {
                        Write-Log "Nowa wersja zakończyła działanie (kod $($process.ExitCode)) bez potwierdzenia startu."
                    }
                    break
                }
                if ((Get-Date) -ge $deadline) {
                    Write-Log "Nowa wersja nie potwierdziła startu w ciągu $MarkerTimeout s."
                    break
                }
                Start-Sleep -Milliseconds 200
            }
        }
        if ($confirmed) {
            Write-Log 'Nowa wersja potwierdziła start.'
            try {
                Remove-Item -LiteralPath $Backup -Force
                Write-Log "Usunięto poprzednią wersję ($Backup)."
            } catch {
                Write-Log "Nie udało się usunąć poprzedniej wersji ($Backup): $($_.Exception.Message)"
            }
            Remove-Item -LiteralPath $Marker -Force -ErrorAction SilentlyContinue
            Write-Log 'Koniec pracy helpera: aktualizacja zakończona.'
            return 0
        }

        # 6. Rollback: stop the new version, put the previous one back, start it with the notice.
        if ($null -ne $process -and -not $process.HasExited) {
            try { Stop-Process -Id $process.Id -Force; $process.WaitForExit(10000) | Out-Null } catch { }
            Write-Log "Zatrzymano nową wersję (pid $($process.Id))."
        }
        try {
            if ((Get-Digest $Backup) -ne $CurrentSha256.ToLowerInvariant()) {
                Write-Log "Nie można bezpiecznie przywrócić poprzedniej wersji: $Backup ma inną sumę SHA-256."
                return 7
            }
            $failed = "$Staged.failed"
            if (Test-Path -LiteralPath $failed) { Remove-Item -LiteralPath $failed -Force }
            Move-File $Current $failed
            Move-File $Backup $Current
            Write-Log "Przywrócono poprzednią wersję w $Current."
            Remove-Item -LiteralPath $failed -Force -ErrorAction SilentlyContinue
            Write-Log 'Usunięto nieudaną wersję.'
        } catch {
            Write-Log "Nie udało się przywrócić poprzedniej wersji: $($_.Exception.Message)"
            return 7
        }
        Start-Version '--vantorelle-update-rollback' $LogFile 'poprzednią wersję' | Out-Null
        Remove-Item -LiteralPath $Marker -Force -ErrorAction SilentlyContinue
        Write-Log 'Koniec pracy helpera: przywrócono poprzednią wersję.'
        return 1
    } finally {
        $lock.Dispose()
    }
}

$code = 2
try {
    $code = Invoke-Install
} catch {
    Write-Log "Błąd helpera: $($_.Exception.Message)"
}
# The plan's copy of this script is not needed once the run ends.
$self = $MyInvocation.MyCommand.Path
if ($self -and ([IO.Path]::GetFileName($self)).StartsWith('apply-')) {
    Remove-Item -LiteralPath $self -Force -ErrorAction SilentlyContinue
}
exit $code
