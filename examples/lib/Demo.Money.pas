unit Demo.Money;

{ Amounts are kept in cents so that sums never round. }

interface

type
  TCents = Int64;

function FormatCents(Amount: TCents): string;
function ApplyRate(Amount: TCents; PerMille: Integer): TCents;

implementation

uses
  SysUtils;

function FormatCents(Amount: TCents): string;
var
  Sign: string;
begin
  Sign := '';
  if Amount < 0 then
  begin
    Sign := '-';
    Amount := -Amount;
  end;
  Result := Format('%s%d.%.2d', [Sign, Amount div 100, Amount mod 100]);
end;

function ApplyRate(Amount: TCents; PerMille: Integer): TCents;
begin
  { round half away from zero }
  if Amount >= 0 then
    Result := (Amount * PerMille + 500) div 1000
  else
    Result := -((-Amount * PerMille + 500) div 1000);
end;

end.
